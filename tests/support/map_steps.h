// Map conversion steps that only the tests call on their own.
#pragma once

#include <string>

#include "maps/batch_steps.h"

namespace vh::test {

// Converts one picture into its map image carrying `map_name`: the preparation and the commit
// the batch runs for each picture, one after the other on this thread.
void convert_picture(const std::string& picture_name, const std::string& map_name,
                     const ConvertSettings& settings = {});

}  // namespace vh::test
