// Showing, hiding, enabling and disabling a group of controls at once.
#pragma once

#include <QWidget>
#include <initializer_list>

inline void Set_Visible(std::initializer_list<QWidget*> widgets, bool visible) {
    for (QWidget* widget : widgets) {
        widget->setVisible(visible);
    }
}

inline void Set_Enabled(std::initializer_list<QWidget*> widgets, bool enabled) {
    for (QWidget* widget : widgets) {
        widget->setEnabled(enabled);
    }
}
