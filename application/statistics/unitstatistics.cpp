/*
 * Shows how the one selected component has divided its time among the system states. A change of
 * the selection leads to SelectionChanged, which looks for the component's statistics, links to
 * their change event and draws at once. Later change events only start the timer, and its timeout
 * draws again with fresh figures. Both paths share statistics_, and while it is null the pie stays
 * empty.
 */
#include "statistics/unitstatistics.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "commands/rcommander.h"
#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/statistics/rsimstatistics.h"
#include "startup/rparameterinfo.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormStatistics", TFormStatistics)

const TFormStatistics::Slice TFormStatistics::Slices[7] = {
    {rSimStatistics::Warmup, "Warmup", 255, 255, 255}, {rSimStatistics::Break, "Break", 0, 0, 255},
    {rSimStatistics::Idle, "Idle", 255, 255, 0},       {rSimStatistics::Busy, "Busy", 0, 128, 0},
    {rSimStatistics::Blocked, "Blocked", 255, 0, 255}, {rSimStatistics::Fail, "Fail", 255, 0, 0},
    {rSimStatistics::Repair, "Repair", 0, 255, 0},
};

namespace {

// Serves as the test for FindFunctionalityByTest, whose extra argument is not needed here. The
// cast also accepts classes derived from rSimStatistics.
bool StatIsStatistics(rFunctionality* f, void*) { return dynamic_cast<rSimStatistics*>(f) != nullptr; }

}  // namespace

// The widgets are built before the main window is looked up, so the early returns below leave a
// complete window that merely follows no selection.
TFormStatistics::TFormStatistics(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("FormStatistics");
  setWindowTitle(rxlt("Simulation Statistics"));
  resize(468, 436);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  info_ = new QLabel(this);
  info_->setObjectName("Info");
  info_->setFixedHeight(33);
  info_->setAlignment(Qt::AlignCenter);
  info_->setFrameShape(QFrame::Panel);
  info_->setFrameShadow(QFrame::Raised);
  layout->addWidget(info_);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  layout->addWidget(pages_, 1);

  auto* basic = new QWidget;
  basic->setObjectName("TabSheet1");
  auto* basicLayout = new QVBoxLayout(basic);
  basicLayout->setContentsMargins(0, 0, 0, 0);
  pie_ = new QPieSeries;
  pie_->setObjectName("PieSeries1");
  auto* chart = new QChart;
  // The chart takes ownership of the series, and the view made below takes the chart, so pie_ is
  // valid only as long as the chart lives.
  chart->addSeries(pie_);
  chart->legend()->hide();
  chart->setBackgroundBrush(Qt::white);
  chart->setTitle(QString());
  // The chart sits on its own panel, which a skin or a hidden-element list
  // can name.
  auto* chartPanel = new QWidget(basic);
  chartPanel->setObjectName("PanelChartComponent");
  auto* chartLayout = new QVBoxLayout(chartPanel);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  chart_ = new QChartView(chart, chartPanel);
  chart_->setObjectName("ChartComponent");
  chart_->setRenderHint(QPainter::Antialiasing);
  chartLayout->addWidget(chart_);
  basicLayout->addWidget(chartPanel);
  pages_->addTab(basic, rxlt("Basic Statistics"));
  auto* custom = new QWidget;
  custom->setObjectName("TabSheet2");
  pages_->addTab(custom, rxlt("Custom Statistics"));
  auto* model = new QWidget;
  model->setObjectName("TabSheet3");
  pages_->addTab(model, rxlt("Model Statistics"));

  timer_.setObjectName("Timer1");
  timer_.setSingleShot(true);
  // A coarse timer may run out early; the pie must not redraw sooner than 50 ms.
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(50);
  connect(&timer_, &QTimer::timeout, this, [this] { Timer1Timer(); });

  main_ = FindMainWindow(owner);
  if (!rASSERT(main_)) return;
  if (rParameterInfo* parameters = main_->GetParameters()) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, parameters->GetColor(1));
    setPalette(palette);
    setAutoFillBackground(true);
  }
  // The commander and the pool may each be null. Either case ends in a null selection_ and the
  // assert below.
  rCommander* commander = main_->GetCommandManager();
  rSelectionPool* pool = commander ? commander->GetManager().GetSelectionPool() : nullptr;
  selection_ =
      pool ? dynamic_cast<rSimResourceSelection*>(pool->GetSelectionClass(rSimResourceSelection::ClassID)) : nullptr;
  if (!rASSERT(selection_)) return;
  Connect(selection_->GetSelectionChangedEvent(), this, &TFormStatistics::SelectionChanged, &selectionLink_);
  // The event reports changes only, so the selection that already exists is read by a direct call.
  SelectionChanged(selection_);
}

TFormStatistics::~TFormStatistics() {
  // The timer and both links are stopped while the members that their callbacks use still exist.
  timer_.stop();
  statisticsLink_.DisconnectAll();
  selectionLink_.DisconnectAll();
}

QString TFormStatistics::InfoText() const { return info_->text(); }

void TFormStatistics::SelectionChanged(rSelection*) {
  // The old link, pointer and pending timeout go first, or the former component could still cause
  // a drawing. The argument is not used; selection_ is read instead, so the constructor's call and
  // the event take the same path.
  statisticsLink_.DisconnectAll();
  statistics_ = nullptr;
  timer_.stop();
  pie_->clear();
  rSimResource* component =
      selection_ && selection_->Count() == 1 ? dynamic_cast<rSimResource*>(selection_->GetNode(0)) : nullptr;
  if (component)
    statistics_ = dynamic_cast<rSimStatistics*>(component->FindFunctionalityByTest(&StatIsStatistics, nullptr));
  // This covers an empty selection, several components and a component without statistics alike.
  // DrawChart is not called here, so neither draws_ nor Drawn tells of the emptied pie.
  if (!statistics_) {
    info_->setText(rxlt("No statistics available"));
    return;
  }
  info_->setText(QString::fromUtf8(component->GetName()));
  Connect(statistics_->GetStatisticsChangedEvent(), this, &TFormStatistics::StatisticsChanged, &statisticsLink_);
  DrawChart();
}

void TFormStatistics::DrawChart() {
  ++draws_;
  pie_->clear();
  if (!statistics_) {
    emit Drawn();
    return;
  }
  for (const Slice& s : Slices) {
    // The series sizes a slice by its share of the sum of all values: with 30 for Idle, 10 for
    // Busy and 0 elsewhere, Busy takes a quarter of the circle.
    QPieSlice* slice =
        pie_->append(s.label, statistics_->GetStatePercentage(static_cast<rSimStatistics::States>(s.state)));
    slice->setColor(QColor(s.red, s.green, s.blue));
    slice->setLabelVisible(true);
    slice->setLabelArmLengthFactor(0.08);
  }
  emit Drawn();
}

// The arguments are not needed, because the drawing reads all percentages anew. Several changes
// within one interval therefore end in one drawing.
void TFormStatistics::StatisticsChanged(rSimStatistics*, double, int, rSimNode*) {
  // A running interval is not restarted: the pie follows a busy simulation
  // at the timer's pace instead of never.
  if (!timer_.isActive()) timer_.start();
}

void TFormStatistics::showEvent(QShowEvent* event) {
  if (!placed_ && main_ && main_->isVisible()) {
    // Set before the size is checked, so placing is tried only once, even if the area proves too
    // small. While the main window is hidden the flag stays false and a later showing tries again.
    placed_ = true;
    QWidget* client = main_->centralWidget() ? main_->centralWidget() : main_.data();
    const QRect area(client->mapToGlobal(QPoint(0, 0)), client->size());
    // The frame the window system adds lies outside the widget's geometry.
    const QSize frame = frameGeometry().size() - geometry().size();
    const int margin = 8;
    // The frame and a margin on both sides must fit too: in an area 400 wide with a frame of 2,
    // the width becomes min(468, 400 - 2 - 16) = 382.
    const int width = std::min(this->width(), area.width() - frame.width() - 2 * margin);
    const int height = std::min(this->height(), area.height() - frame.height() - 2 * margin);
    if (width > 0 && height > 0) {
      resize(width, height);
      // QRect::right() is one less than the true edge, hence the + 1. For an area from x = 100
      // that is 800 wide, a width of 468 and a frame of 2 give 899 + 1 - 8 - 468 - 2 = 422, so the
      // frame ends at 892, 8 short of the edge.
      move(area.right() + 1 - margin - width - frame.width(), area.top() + margin);
    }
  }
  QWidget::showEvent(event);
}

void TFormStatistics::Timer1Timer() {
  timer_.stop();
  if (statistics_) DrawChart();
}
