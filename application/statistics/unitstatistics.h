#pragma once
// The statistics window ("FormStatistics", caption "Simulation Statistics"):
// follows the component selection and, when exactly one component is
// selected and it carries a statistics behaviour, shows the component's name
// and a pie of the share of simulated time it spent in each of the seven
// system states (Warmup to Repair). Otherwise it says "No statistics
// available" over an empty pie.
//
// The behaviour reports every state change; the window answers with a
// one-shot 50 ms timer that a running interval does not restart, so a busy
// simulation redraws the pie at most once per 50 ms and a single change
// redraws it 50 ms later. GUI thread only (the simulation runs there too).
//
// It first shows in the top right corner of the main window's client area.
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "rt/rtcmdevent.h"

class QLabel;
class QTabWidget;
class TFormMain;
class rSelection;
class rSimNode;
class rSimResourceSelection;
class rSimStatistics;

class QChartView;
class QPieSeries;

class TFormStatistics : public QWidget {
  Q_OBJECT
public:
  explicit TFormStatistics(QWidget* owner = nullptr);
  ~TFormStatistics() override;

  // One slice of the pie: the state, its label and colour (red, green, blue).
  struct Slice {
    int state;
    const char* label;
    unsigned char red, green, blue;
  };
  static const Slice Slices[7];

  rSimStatistics* GetStatistics() const { return statistics_; }
  QString InfoText() const;
  QPieSeries* Pie() const { return pie_; }
  QTimer* Timer() { return &timer_; }
  // How often the pie was drawn since the window was made.
  int DrawCount() const { return draws_; }

  void SelectionChanged(rSelection* selection);
  void DrawChart();

signals:
  // After each drawing of the pie.
  void Drawn();

protected:
  // The first showing places the window in the top right corner of the
  // main window's client area (the 3D view's side), clear of its menu and
  // tool bars; after that it stays where the user puts it.
  void showEvent(QShowEvent* event) override;

private:
  void StatisticsChanged(rSimStatistics*, double, int, rSimNode*);
  void Timer1Timer();

  QPointer<TFormMain> main_;
  rSimResourceSelection* selection_ = nullptr;
  rSimStatistics* statistics_ = nullptr;
  rEventClient selectionLink_;
  rEventClient statisticsLink_;
  QLabel* info_;
  QTabWidget* pages_;
  QChartView* chart_;
  QPieSeries* pie_;
  QTimer timer_;
  int draws_ = 0;
  bool placed_ = false;
};
