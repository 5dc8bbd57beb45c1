// Map conversion steps that only the tests call on their own.
#include "support/map_steps.h"

namespace vh::test {

void convert_picture(const std::string& picture_name, const std::string& map_name,
                     const ConvertSettings& settings) {
    commit_map(prepare_map(picture_name, settings), map_name);
}

}  // namespace vh::test
