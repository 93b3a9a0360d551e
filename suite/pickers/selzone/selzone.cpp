/*
 * Exports a picker over the shared territory table and returns the chosen code as a pooled string.
 */
#include "norvane/pickers/pickers.h"
#include "picker_window.h"

namespace {
// These codes are text, so they are matched by their first characters.
const norvane::pickers::PickerDefinition kDefinition{
    "selzone_frm", "arterr.db",           norvane::pickers::Folder::Shared, "Arterr_code", "Arterr_desc",
    false,         "List of territories", "Liste des territoires",          "Territory",   "Territoire",
    "Description", "Description"};
}  // namespace

NORVANE_PICKER_EXPORT norvane::StrHandle SelZone(norvane::TLinkSection link) {
    return norvane::StrNew(norvane::pickers::RunPicker(kDefinition, link));
}
