#include "norvane/pickers/pickers.h"
#include "picker_window.h"

namespace {
// The title must stay equal to line 9 of the client screen's messages: the
// client screen looks for a window of this title to know the picker is open.
const norvane::pickers::PickerDefinition kDefinition{"selcust_frm",
                                                     "cli.DB",
                                                     norvane::pickers::Folder::Company,
                                                     "Cli_code",
                                                     "Cli_name",
                                                     false,
                                                     "List of clients",
                                                     "Liste des clients",
                                                     "Client code",
                                                     "Code du client",
                                                     "Name",
                                                     "Nom"};
}  // namespace

NORVANE_PICKER_EXPORT norvane::StrHandle SelCustomer(norvane::TLinkSection link) {
    return norvane::StrNew(norvane::pickers::RunPicker(kDefinition, link));
}
