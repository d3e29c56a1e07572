#pragma once
// The bottom bar of the program's small property dialogs: 30 pixels high,
// a "Close" button at its left ("PanelBottom", "ButtonClose") that accepts
// the dialog. Added at the end of the dialog's column. The dialog then has
// no default button: Enter in a field applies that field and leaves the
// dialog open, and presses neither Close nor a "..." button of its panel;
// a button with the focus still takes Space (and Enter, when it acts on
// it itself).
class QBoxLayout;
class QDialog;
class QWidget;

QWidget* AddCloseBar(QDialog& dialog, QBoxLayout& column);
