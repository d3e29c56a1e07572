#pragma once
// The bottom bar of the program's small property dialogs: 30 pixels high,
// a "Close" button at its left ("PanelBottom", "ButtonClose") that accepts
// the dialog. Added at the end of the dialog's column. The button is never
// the dialog's default: Enter in a field applies that field and leaves the
// dialog open; only a click (or Space on the focused button) closes it.
class QBoxLayout;
class QDialog;
class QWidget;

QWidget* AddCloseBar(QDialog& dialog, QBoxLayout& column);
