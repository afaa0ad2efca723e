// The test COM server's class and interface.
#pragma once

#include "platform/com.h"

// {6C1E2C5A-0B7D-4F43-9C1E-5D2A7B3E9F01}
VG_DEFINE_GUID(CLSID_VgTestObject, 0x6C1E2C5A, 0x0B7D, 0x4F43, 0x9C, 0x1E, 0x5D, 0x2A, 0x7B, 0x3E, 0x9F, 0x01);
// {6C1E2C5A-0B7D-4F43-9C1E-5D2A7B3E9F02}
VG_DEFINE_IID(ITestObject, 0x6C1E2C5A, 0x0B7D, 0x4F43, 0x9C, 0x1E, 0x5D, 0x2A, 0x7B, 0x3E, 0x9F, 0x02);

struct ITestObject : IUnknown {
    // Counts calls on this object: 1, 2, 3 ...
    virtual LONG Next() = 0;
    // Objects of this server alive in the process.
    virtual LONG LiveObjects() = 0;

protected:
    ~ITestObject() = default;
};
