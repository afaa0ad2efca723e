// GUID helpers live here (text form and parsing).
#include "platform/guid.h"
