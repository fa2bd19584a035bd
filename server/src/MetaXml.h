#pragma once
// The project lists the app downloads, as XML elements with text content only:
//   <Quorvel> [<UserID>] <ProjectCount> { <Project> <ProjectName> <ProjectID> <ViewCount>
//                                          { <View> <ViewName> <ViewID> } } </Quorvel>
// "UserID" is present in the user's list and absent from the sample list.
#include "ProjectStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

[[nodiscard]] std::string project_list_xml(std::optional<std::int64_t> user_id, const std::vector<ProjectRecord>& projects);
