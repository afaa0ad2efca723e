// The demo's output folder: made when missing, checked for room for the
// run's bitmaps, and cleared of an earlier run's frames.
#pragma once

#include <cstdint>
#include <string>

// A byte count as people read it: "512 bytes", "230.5 kB", "276.5 GB"
// (powers of 1000).
std::string ByteText(uint64_t bytes);

// Makes `dir` and the folders on its way when missing, and checks that files
// can be written there. False with a message in *error, which names a part
// of the path that is a file.
bool MakeOutputFolder(const std::string& dir, std::string* error);

// The room in `dir` for `files` files of `fileBytes` each: the folder's free
// space plus what the frames of an earlier run take (the run replaces
// them), in *room. False with a message in *error when they do not fit.
bool CheckOutputRoom(const std::string& dir, uint64_t files, uint64_t fileBytes, uint64_t* room, std::string* error);

// Removes the frame-NNNN.bmp files of an earlier run.
void RemoveOldFrames(const std::string& dir);
