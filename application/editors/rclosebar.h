#pragma once
// The bottom bar of the program's small property dialogs: 30 pixels high,
// a "Close" button at its left ("PanelBottom", "ButtonClose") that accepts
// the dialog. Added at the end of the dialog's column.
class QBoxLayout;
class QDialog;
class QWidget;

QWidget* AddCloseBar(QDialog& dialog, QBoxLayout& column);
