/*
 * Exports a picker over the company's sales representative table and returns the chosen code as a
 * pooled string.
 */
#include "norvane/pickers/pickers.h"
#include "picker_window.h"

namespace {
// With integerCode false, codes compare as text, case aside: "R10" comes before "R2", and typing
// "r1" finds "R1".
const norvane::pickers::PickerDefinition kDefinition{"selrep_frm",
                                                     "slsm.db",
                                                     norvane::pickers::Folder::Company,
                                                     "Slsm_code",
                                                     "Slsm_name",
                                                     false,
                                                     "List of sales representatives",
                                                     "Liste des représentants",
                                                     "Sales rep.",
                                                     "Représentant",
                                                     "Name",
                                                     "Nom"};
}  // namespace

NORVANE_PICKER_EXPORT norvane::StrHandle SelRep(norvane::TLinkSection link) {
    // A cancel is not treated apart: the empty text goes through StrNew just as a chosen code
    // does.
    return norvane::StrNew(norvane::pickers::RunPicker(kDefinition, link));
}
