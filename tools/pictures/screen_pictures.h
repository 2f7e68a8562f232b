// The pictures of every screen: each made from scripted keys on a fresh sample installation,
// run in this process on the headless backend, and taken as SVG from the screen model.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace ptm::pictures {

// One picture: its file name in the pictures folder and the SVG document.
struct Picture {
  std::string file_name;
  std::string svg;
};

// Makes every picture in a fixed order; false, with the reason in `error`, when a run could not
// be made or did not show what its picture is meant to show.
bool make_pictures(std::vector<Picture>& pictures, std::string& error);
// Returns the names of the SVG files in `dir`: the pictures committed there.
std::set<std::string> svg_files(const std::string& dir);

} // namespace ptm::pictures
