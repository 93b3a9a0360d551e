#include "hop_list_window.h"
#include "norvane/edit/message_box.h"
#include "norvane/pickers/pickers.h"
#include "norvane/rtl/application.h"
#include "picker_window.h"

NORVANE_PICKER_EXPORT void HopList(norvane::TLinkSection link) {
    norvane::App().Guard([&] {
        norvane::pickers::HopListWindow w(link, norvane::pickers::PickerParent());
        norvane::pickers::TranslatePicker(&w, link);
        norvane::ui::ExecModal(w);
    });
}
