// What a filter deliverable's registration scripts write, checked in a
// registry snapshot and through the filter mapper.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>
#include "framework/registration.h"
#include "platform/mapper.h"
#include "registry_snapshot.h"

// A GUID as registry keys name it: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::u16string GuidKey(const GUID& id);

// The classes and type library of a filter deliverable. The filter class
// (threading model Both) has its ProgIDs and type library under its key; the
// property page class, when there is one (threading model Apartment), is
// Programmable and has no ProgIDs under its key. Both ProgIDs of a class
// (<progId>.1 and <progId>) name it, with <progId>\CurVer at <progId>.1.
struct ScriptedServer {
    const GUID* filter;
    std::u16string progId;  // version-independent: "Haltgate.CoHaltgate"
    std::u16string name;    // the filter class's text
    const GUID* library;
    std::u16string libraryName;  // "Haltgate 1.0 Type Library"
    const GUID* page = nullptr;
    std::u16string pageProgId = {};
    std::u16string pageName = {};
};

// Expects every key and text of the server's classes and its type library
// (version 1.0, with its linux64 path) in `snapshot`.
void ExpectScriptedServer(const RegistrySnapshot& snapshot, const ScriptedServer& server);

// Expects the filter in each category with its friendly name, merit
// 0x200000 and, when given, pins of these names; the entries found, for
// further checks.
std::vector<VgFilterRegistration> ExpectMapped(const GUID& filter, const std::u16string& name,
                                               const std::vector<std::u16string>& pins = {},
                                               std::initializer_list<const GUID*> categories = {
                                                   &CLSID_LegacyAmFilterCategory, &CLSID_VantrellFilterCategory});

// Makes the registry look like a machine's: the standard filter category
// with another maker's filter (the recording sink's class id) in it.
void RegisterOtherFilterInStandardCategory();
