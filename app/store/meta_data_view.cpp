/*
 * Compares views without is_new_view, so set_new() does not break a match.
 */
#include "app/store/meta_data_view.h"

namespace app {

bool meta_data_view::operator==(const meta_data_view& other) const {
    return view_id == other.view_id && view_name == other.view_name;
}

} // namespace app
