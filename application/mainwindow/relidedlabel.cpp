#include "mainwindow/relidedlabel.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

QSize rElidedLabel::minimumSizeHint() const {
  QSize size = QLabel::minimumSizeHint();
  size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("...")) + contentsMargins().left() +
                contentsMargins().right() + 2 * margin());
  return size;
}

QString rElidedLabel::ShownText() const {
  const int room = contentsRect().width() - 2 * margin();
  return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(room, 0));
}

void rElidedLabel::paintEvent(QPaintEvent*) {
  const QString shown = ShownText();
  QPainter painter(this);
  const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, room, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shown,
                        foregroundRole());
}
