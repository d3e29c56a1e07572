#pragma once
// The node properties dialog of the node tree: the name and the three
// expressions of the frame's current link, "Offset" (every link), "Joint"
// (kinematic links) and "Pivot" (pivot links). The link's class follows
// the expressions: typing into the joint or pivot field of a link that has
// no such expression replaces it by the richer class, emptying one
// replaces it by the plainer class again (pivot with a joint -> kinematic,
// else plain). A replacement is a migration (rSimNode::MigrateFromNode):
// the new link keeps the name, the place in the tree, the behaviours,
// the children and the expressions both classes have.
//
// The name field applies on Enter or when it loses the focus; a name that
// another node or a variable of the component carries is refused without a
// message (the field shows the current name again). An invalid expression
// (one that does not compile, or yields no placement: "5") stays in its
// field, leaves the link's expression as it was and is posted on the message
// context: "Node: <name>: Offset expression" (Joint, Pivot), with the
// reason. One
// that fails only on a name the component lacks is stored in the link all
// the same, so that it works once the variable is made.
//
// Built each time the frame opens it; modal; GUI thread only.
#include <QDialog>
#include <functional>

class QLineEdit;
class TFrameHierarchy;
class rExpressionEdit;
class rSimLink;
class rSimNode;

class rNodePropertiesDialog : public QDialog {
  Q_OBJECT
 public:
  // The dialog for the frame's current node, which must be a link.
  explicit rNodePropertiesDialog(TFrameHierarchy* frame);
  ~rNodePropertiesDialog() override;

  QLineEdit* NameField() const { return name_; }
  rExpressionEdit* OffsetField() const { return fields_[0]; }
  rExpressionEdit* JointField() const { return fields_[1]; }
  rExpressionEdit* PivotField() const { return fields_[2]; }

  // The frame's current node as a link, or null.
  rSimLink* Link() const;

  // --- handlers ---
  // Applies the name field's text.
  void ApplyName();
  // The change event of field tag (0 offset, 1 joint, 2 pivot).
  void ApplyExpression(int tag);
  // The validation event of field tag.
  void ReportInvalid(int tag);
  // The variable-space request of the joint (1) or pivot (2) field.
  void Upgrade(int tag);
  // Puts node (a new link not yet in any tree) in place of the current
  // link; false, with node deleted and nothing changed, when a replacement
  // is running or the migration fails.
  bool Replace(rSimNode* node);

  // The client width the expression texts ask for: the widest of 150 and
  // the three fields' expression widths, + 50.
  int WantedClientWidth() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Gives the three fields the current link's expressions and spaces.
  void LoadFields(bool texts);
  void Recaption();

  TFrameHierarchy* frame_;
  QLineEdit* name_ = nullptr;
  rExpressionEdit* fields_[3] = {nullptr, nullptr, nullptr};
  // Set while the fields are refilled: their change events wait.
  bool updating_ = false;
  bool replacing_ = false;
  // Lays the panels and fields out for the dialog's size.
  std::function<void()> placer_;
};
