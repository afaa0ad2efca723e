// Seams of the registry for tests that prove how registry users behave when
// the store fails: a write that never happens (a process killed before it
// committed) and a file that cannot be written. They act on this process only.
#pragma once

#include <cstdint>

// Write transactions this process has begun to commit (those failed by
// VgRegFailWritesFrom included), for counting the write points of an operation.
uint64_t VgRegWriteCount();
// From the n-th write transaction after this call on (1: the next one), every
// write rolls back and fails with ERROR_REGISTRY_IO_FAILED, as if the process
// had been killed before it committed. 0 lets writes through again.
void VgRegFailWritesFrom(uint64_t n);
// true: the next connection takes the registry file and its folder as not
// writable, as on a read-only mount (root passes every permission check, so a
// test cannot get there through permissions). Takes effect at the next
// connection (VgRegistryReset).
void VgRegAssumeReadOnly(bool readOnly);
