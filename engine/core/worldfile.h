#pragma once
// Files of a world folder: bare names, or one bare folder and a bare name; written
// atomically.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Not empty, not "." or "..", no "..", no '/', '\\' or NUL byte.
bool valid_world_file_name(std::string_view name);
// A valid bare name, or "folder/name" with both parts valid bare names.
bool valid_world_file_path(std::string_view path);
// Writes to a temporary file in the same folder, syncs it, and renames it over the target,
// so a reader sees the old or the new contents and never a part. False on any error (the
// old file is then left as it was).
bool write_file_atomic(const std::string& path, std::string_view data);
// The whole file; nullopt when it cannot be read.
std::optional<std::string> read_file(const std::string& path);
// True when the file was there and is gone.
bool delete_file(const std::string& path);
// Makes the folder when it is missing; true when it is there afterwards.
bool ensure_dir(const std::string& path);
// Moves the file to `to` unless something is there already (then false, nothing changed).
bool rename_file_no_replace(const std::string& from, const std::string& to);

}  // namespace engine
