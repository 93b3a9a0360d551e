/*
 * Exports the C entry that runs the quick navigation under the application's Guard.
 */
#include "hop_list_window.h"
#include "norvane/pickers/pickers.h"
#include "norvane/rtl/application.h"

NORVANE_PICKER_EXPORT void HopList(norvane::TLinkSection link) {
    norvane::App().Guard([&] { norvane::pickers::RunHopList(link); });
}
