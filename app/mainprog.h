// The start-up steps of the desktop program that need no window: the working directory
// tree under which every result file lives, and the About text.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace mc {

// The working directories, in the order they are made.
inline constexpr std::array<std::string_view, 5> kWorkingDirectories = {
    "c:\\MC", "c:\\MC\\orien", "c:\\MC\\size", "c:\\MC\\topol", "c:\\MC\\temp"};

// Creates the working directories; one that exists already or cannot be made is passed
// over (a later file operation under it reports the problem).
void createWorkingDirectories(const Files& files);

// Creates the run's root folder with its parents when missing. Returns "" when it is
// a folder afterwards, else the line that says so: "cannot use the folder R: reason".
std::string prepareRoot(const std::filesystem::path& root);

// The About text: several lines separated by line feeds.
std::string aboutText();

}  // namespace mc
