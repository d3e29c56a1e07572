/*
 * Hands the parent to QFrame, so a frame dies with its parent.
 */
#include "mainwindow/tframe.h"

TFrame::TFrame(QWidget* parent) : QFrame(parent) {}

TFrame::~TFrame() = default;
