/*
 * Builds a settings pane with one section of two action rows, one opening the wiki's root folder
 * and the other asking the model to show the setup.
 */
#include "ui/settings/AboutSettingsView.h"

#include "core/KivHome.h"
#include "model/PreviewModel.h"
#include "platform/Opener.h"
#include "ui/settings/SettingsActionRow.h"
#include "ui/settings/SettingsForm.h"

#include <QUrl>
#include <QVBoxLayout>

AboutSettingsView::AboutSettingsView(PreviewModel& model, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(SettingsPane::About, this);
    outer->addWidget(form);
    auto* section = new SettingsSection;
    section->addRow(new SettingsActionRow(QStringLiteral("Open Wiki Folder"), QStringLiteral("folder"), [] {
        // The root is looked up at each click, not when the pane is built.
        Opener::shared().open(QUrl::fromLocalFile(WikiHome::root()));
    }));
    // The action holds a reference to the model, so the model must outlive this row.
    section->addRow(new SettingsActionRow(QString::fromUtf8("Set up Pavix Kiv\xe2\x80\xa6"),
                                          QStringLiteral("checklist"), [&model] { model.showSetup(); }));
    form->addSection(section);
}
