// The settings' About pane: the application's icon and what it is, a way to the wiki folder and a way
// back into setup.
#pragma once

#include <QWidget>

class PreviewModel;

class AboutSettingsView : public QWidget {
public:
    explicit AboutSettingsView(PreviewModel& model, QWidget* parent = nullptr);
};
