/*
 * Opens a table for a form. A standard exception from Open becomes an error box and closes the
 * form, so the caller gets neither that exception nor a result.
 */
#include "norvane/frame/OpenTable_U.h"

#include <QWidget>

#include "norvane/db/table.h"
#include "norvane/edit/message_box.h"
#include "norvane/rtl/application.h"

namespace norvane::frame {

std::string OpenTableMessage(int language) {
    // Any language other than 2 gets English.
    return language == 2 ? "Erreur lors de l'ouverture de la table." : "Error opening table.";
}

void OpenTable(db::Table& table, int language, QWidget* form) {
    try {
        table.Open();
    } catch (const std::exception&) {
        ui::MessageBox(form, QString::fromStdString(OpenTableMessage(language)), QString::fromStdString(App().Title()),
                       ui::Icon::Error, ui::Ok);
        if (form) form->close();
    }
}

}  // namespace norvane::frame
