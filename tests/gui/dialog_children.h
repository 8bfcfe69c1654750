// Finding a dialog's named children in the dialog tests; a missing one fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QWidget>

template <class T>
T* Child(QWidget* dialog, const char* name) {
    T* child = dialog->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

inline QPushButton* Button(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    return Child<QDialogButtonBox>(dialog, "buttonBox")->button(which);
}
