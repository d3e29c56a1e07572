/*
 * Passes the parent to QFrame and adds no state.
 */
#include "rframe.h"

rFrame::rFrame(QWidget* parent) : QFrame(parent) {}

rFrame::~rFrame() = default;
