#pragma once
// What `ombrelux list` prints: the three categories as the device has them, each project with
// its id, name and the number of views that can be shown.

#include <iosfwd>

namespace app {

class IMetaDataManager;

void print_projects(IMetaDataManager& store, std::ostream& out);

} // namespace app
