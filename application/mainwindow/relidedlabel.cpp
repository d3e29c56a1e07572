/*
 * Cuts and draws texts longer than their label. rShownText shortens a text by character count
 * before a label gets it; ShownText later measures the label's text in its font, and paintEvent
 * draws the result.
 */
#include "mainwindow/relidedlabel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <algorithm>

QString rShownText(const QString& text) {
  int widest = 0;
  for (const QScreen* screen : QGuiApplication::screens())
    widest = std::max({widest, screen->geometry().width(), screen->virtualGeometry().width()});
  // Without a screen, the widest of today's.
  const qsizetype most = widest > 0 ? widest : 8192;
  // With a widest extent of 1920, 1920 characters pass unchanged, while 5000 become 1920 plus the
  // ellipsis.
  if (text.size() <= most) return text;
  qsizetype cut = most;
  if (text.at(cut - 1).isHighSurrogate()) --cut;  // a character is not split
  return text.left(cut) + QChar(0x2026);
}

QSize rElidedLabel::minimumSizeHint() const {
  QSize size = QLabel::minimumSizeHint();
  size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("...")) + contentsMargins().left() +
                contentsMargins().right() + 2 * margin());
  return size;
}

QString rElidedLabel::ShownText() const {
  const int room = contentsRect().width() - 2 * margin();
  // Margins wider than the label would make the room negative, hence the floor of 0.
  return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(room, 0));
}

void rElidedLabel::paintEvent(QPaintEvent*) {
  const QString shown = ShownText();
  QPainter painter(this);
  const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, room, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shown,
                        foregroundRole());
}
