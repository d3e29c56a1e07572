/*
 * Makes a bare widget, resizes it and reads the width back.
 */
#include <QWidget>
#include <gtest/gtest.h>

TEST(AppSkeleton, AWidgetCanBeMade) {
  QWidget w;
  w.resize(10, 10);
  EXPECT_EQ(w.width(), 10);
}
