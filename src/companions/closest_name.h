// "Did you mean ...": the known name closest to one that is not known.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ptm {

// Returns the index of the name in `names` that `given` most likely meant: the one it begins
// alone (the case of ASCII letters aside), else the nearest by edit distance if at most a third
// of its characters differ; -1 when none is close enough.
int closest_name(std::string_view given, const std::vector<std::string_view>& names);
// Returns " (did you mean 'NAME'?)" for the closest of `names` to `given`, or `otherwise` when
// none is close.
std::string did_you_mean(std::string_view given, const std::vector<std::string_view>& names,
                         std::string_view otherwise = {});

} // namespace ptm
