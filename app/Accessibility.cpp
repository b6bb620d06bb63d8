// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <vector>

namespace korvel::app {
namespace {

// Dynamic properties that carry what the factory needs to know of a widget.
constexpr char kRoleProperty[] = "korvelAccessibleRole";
// Set to true on a QListWidget that serves as a menu, which makes MakeInterface choose
// MenuAccessible for it.
constexpr char kMenuProperty[] = "korvelAccessibleMenu";
// Holds, on a button, the menu it opens. Its presence selects PopupButtonAccessible, which reads
// the value again at each state query.
constexpr char kPopupProperty[] = "korvelAccessiblePopup";

// The program's windows.
constexpr const char* kWindowClasses[] = {
    "korvel::app::MainWindow", "korvel::app::TextViewerWindow", "korvel::app::WorkspaceWindow"};

// A null widget gives false, and so does one without the property, whose text is then empty.
bool HasStyleLookup(const QWidget* widget, const char* lookup) {
  return widget != nullptr && widget->property("styleLookup").toString() == QLatin1String(lookup);
}

class HeadingAccessible : public QAccessibleWidget {
 public:
  explicit HeadingAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}

  QString text(QAccessible::Text t) const override {
    const QString own = QAccessibleWidget::text(t);
    // A name set on the label for assistive technologies wins; the visible text stands in when
    // there is none.
    if (t != QAccessible::Name || !own.isEmpty()) return own;
    return static_cast<QLabel*>(widget())->text();
  }
};

// A line edit as Qt's own interface shows it, but for its description: the prompt (placeholder
// text) is no description, and Qt 6.4 reads it as one.
class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
 public:
  explicit LineEditAccessible(QLineEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {}

  // Qt reaches the text and editing interfaces through this call. The casts are needed because the
  // result is a void pointer: with several base classes each base has its own address, and a plain
  // `this` would point to the wrong one.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Shown();
    return QAccessibleWidget::text(t);
  }

  // Value alone reaches the edit's content. QLineEdit::setText also works on a read-only edit, so
  // the check has to be made here.
  void setText(QAccessible::Text t, const QString& text) override {
    if (t != QAccessible::Value) {
      QAccessibleWidget::setText(t, text);
      return;
    }
    if (!Edit()->isReadOnly()) Edit()->setText(text);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = Edit()->isReadOnly();
    state.editable = !Edit()->isReadOnly();
    // Every echo mode but Normal counts as a password, the same rule by which Shown chooses the
    // masked text.
    state.passwordEdit = Edit()->echoMode() != QLineEdit::Normal;
    state.selectableText = true;
    return state;
  }

  // Text.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // An edit has at most one selection, at index 0. The end lies after the last selected
    // character: a start of 2 and a length of 3 give 2 and 5.
    if (index != 0 || !Edit()->hasSelectedText()) return;
    *start = Edit()->selectionStart();
    *end = *start + Edit()->selectionLength();
  }
  int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
  // With room for a single selection, adding one replaces the one before.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) Edit()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    // QLineEdit wants a length where the interface gives an end: 2 to 5 selects three characters.
    if (index == 0) Edit()->setSelection(start, end - start);
  }
  int cursorPosition() const override { return Edit()->cursorPosition(); }
  void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
  QString text(int start, int end) const override { return Shown().mid(start, end - start); }
  // Counted on the shown text, so that offsets agree with text(start, end). In NoEcho mode nothing
  // is displayed and the count is 0.
  int characterCount() const override { return static_cast<int>(Shown().size()); }
  QRect characterRect(int offset) const override {
    const QString shown = Shown();
    // The offset equal to the length is a place for the cursor but holds no character, so it has
    // no rectangle.
    if (offset < 0 || offset >= shown.size()) return {};
    // Where the edit draws its text: inside its frame and margins, two pixels in.
    QStyleOptionFrame option;
    // The edit's own initStyleOption is protected, so the fields that the style needs to find the
    // contents are filled in here.
    option.initFrom(Edit());
    option.rect = Edit()->rect();
    option.lineWidth = Edit()->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, Edit());
    const QRect contents = Edit()
                               ->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, Edit())
                               .marginsRemoved(Edit()->textMargins());
    const QFontMetrics metrics(Edit()->font());
    // The character starts after the width of all the text before it: offset 3 in "bonjour" adds
    // the width of "bon".
    const int x = contents.x() + 2 + metrics.horizontalAdvance(shown.left(offset));
    // Centred vertically: contents 30 pixels high and a font of 16 leave 7 above the text.
    const QRect local(x, contents.y() + (contents.height() - metrics.height()) / 2,
                      metrics.horizontalAdvance(shown.at(offset)), metrics.height());
    // Assistive technologies work in screen coordinates, so the corner is mapped; the size stays
    // as it is.
    return QRect(Edit()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
  }
  // A line edit scrolls to keep its cursor in view, so the cursor is moved to the start of the
  // text asked for. This moves the user's own cursor.
  void scrollToSubstring(int start, int) override { Edit()->setCursorPosition(start); }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // Editable text, through the edit's own editing, so that its validator and undo apply.
  void deleteText(int start, int end) override {
    // Read-only stops the user's typing but not calls made from code, so each of the three editing
    // methods checks it first.
    if (Edit()->isReadOnly()) return;
    Edit()->setSelection(start, end - start);
    Edit()->del();
  }
  void insertText(int offset, const QString& text) override {
    if (Edit()->isReadOnly()) return;
    // Moving the cursor drops the selection; otherwise insert would replace the text that the user
    // had selected.
    Edit()->setCursorPosition(offset);
    Edit()->insert(text);
  }
  void replaceText(int start, int end, const QString& text) override {
    if (Edit()->isReadOnly()) return;
    Edit()->setSelection(start, end - start);
    // Inserting over the selection is one edit, so the validator judges the finished text and not
    // the text with the old part cut out.
    Edit()->insert(text);
  }

 private:
  // The cast holds because the constructor accepts nothing but a QLineEdit.
  QLineEdit* Edit() const { return static_cast<QLineEdit*>(object()); }
  // What the edit shows: a password as its mask characters.
  QString Shown() const {
    return Edit()->echoMode() == QLineEdit::Normal ? Edit()->text() : Edit()->displayText();
  }
};

// One entry of a list that serves as a menu.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // Keeps a row number and not an item: the interface stands for whatever entry is at that row, so
  // it remains usable when the list is refilled.
  MenuItemAccessible(QListWidget* list, int row) : list_(list), row_(row) {}

  // False once the list is destroyed or has shrunk to this row or below. The methods that fetch
  // the item test this first, since item() would give null.
  bool isValid() const override { return list_ != nullptr && row_ < list_->count(); }
  // A QListWidgetItem is no QObject. Qt therefore cannot find or release this interface through an
  // object, and MenuAccessible registers and deletes it by id.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return list_ != nullptr ? list_->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(list_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return list_->item(row_)->text();
    if (t == QAccessible::Description)
      return list_->item(row_)->data(Qt::AccessibleDescriptionRole).toString();
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    // visualItemRect answers in viewport coordinates, so the viewport does the mapping; the list
    // itself would be off by its frame.
    const QRect local = list_->visualItemRect(list_->item(row_));
    return QRect(list_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::MenuItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid() || !list_->isVisible()) {
      state.invisible = true;
      return state;
    }
    // The keyboard focus belongs to the list and not to an entry, so the current entry counts as
    // focused while the list has it.
    const bool current = list_->currentRow() == row_;
    state.focusable = true;
    state.selectable = true;
    state.selected = current;
    state.focused = current && list_->hasFocus();
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name != pressAction() || !isValid()) return;
    // Made current before the signal, so that a handler which looks at the current row finds this
    // entry.
    list_->setCurrentRow(row_);
    // As a click on the entry: the window chooses it.
    emit list_->itemClicked(list_->item(row_));
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Becomes null when the list is destroyed, as an assistive technology may still ask about the
  // entry then.
  QPointer<QListWidget> list_;
  int row_;
};

// A list that serves as a menu: its entries are its children, as menu items. Qt's list view
// reports its focus and selection by row, which is the child's index here too.
class MenuAccessible : public QAccessibleWidget {
 public:
  explicit MenuAccessible(QListWidget* list) : QAccessibleWidget(list, QAccessible::PopupMenu) {}

  ~MenuAccessible() override {
    // The entries have no object whose destruction would make Qt drop them, so they are released
    // here.
    for (QAccessible::Id id : items_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return List()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= List()->count()) return nullptr;
    // Entries are made on first request, in row order: asking a new menu for index 2 registers
    // rows 0, 1 and 2, which keeps items_[i] the entry of row i. The vector never shrinks; after
    // the list does, the check above refuses the surplus rows until they exist again.
    while (static_cast<int>(items_.size()) <= index) {
      items_.push_back(QAccessible::registerAccessibleInterface(
          new MenuItemAccessible(List(), static_cast<int>(items_.size()))));
    }
    return QAccessible::accessibleInterface(items_[static_cast<std::size_t>(index)]);
  }
  // Searching the entries made so far is enough, because one that child() has not yet made cannot
  // be passed in. An entry past the present end of the list gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (QAccessible::accessibleInterface(items_[i]) == child &&
          static_cast<int>(i) < childCount())
        return static_cast<int>(i);
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // itemAt expects viewport coordinates and gives null where there is no entry.
    const QListWidgetItem* item = List()->itemAt(List()->viewport()->mapFromGlobal(QPoint(x, y)));
    return item != nullptr ? child(List()->row(item)) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    // Without a current entry the row is -1, which child() answers with null.
    return List()->hasFocus() ? child(List()->currentRow()) : nullptr;
  }

 private:
  QListWidget* List() const { return static_cast<QListWidget*>(object()); }

  // Ids, because Qt's registry holds the interfaces themselves. Mutable, because child() is const
  // and fills the vector on demand.
  mutable std::vector<QAccessible::Id> items_;
};

// A button that opens a menu: it says whether the menu is shown (expanded) or not.
class PopupButtonAccessible : public QAccessibleWidget {
 public:
  explicit PopupButtonAccessible(QAbstractButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    // Worked out from the popup at each query and not stored, so it cannot lag behind. A property
    // that holds no widget makes the button collapsed.
    const auto* popup =
        qobject_cast<QWidget*>(widget()->property(kPopupProperty).value<QObject*>());
    const bool expanded = popup != nullptr && popup->isVisible();
    state.hasPopup = true;
    state.expandable = true;
    state.expanded = expanded;
    state.collapsed = !expanded;
    return state;
  }

  QStringList actionNames() const override {
    // Press leads the list, followed by what the base class offers.
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == pressAction())
      static_cast<QAbstractButton*>(widget())->click();
    else
      QAccessibleWidget::doAction(name);
  }
};

// Qt asks with the object's own class name first and then with those of its base classes, so a
// subclass of QLineEdit also arrives here as "QLineEdit" and the casts hold. Null passes the
// question on to the other factories and, in the end, to Qt's own interfaces.
QAccessibleInterface* MakeInterface(const QString& class_name, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  // Known by their class: a widget made without a parent is a window until it is placed.
  for (const char* window : kWindowClasses) {
    if (class_name == QLatin1String(window))
      return new QAccessibleWidget(widget, QAccessible::Window);
  }
  if (class_name == QLatin1String("QLabel")) {
    auto* label = static_cast<QLabel*>(widget);
    // A label without the heading style gets null and keeps Qt's own interface.
    return HasStyleLookup(label, "heading") ? new HeadingAccessible(label) : nullptr;
  }
  if (class_name == QLatin1String("QLineEdit"))
    return new LineEditAccessible(static_cast<QLineEdit*>(widget));
  if (class_name == QLatin1String("QListWidget") && widget->property(kMenuProperty).toBool())
    return new MenuAccessible(static_cast<QListWidget*>(widget));
  if ((class_name == QLatin1String("QToolButton") || class_name == QLatin1String("QPushButton")) &&
      widget->property(kPopupProperty).isValid())
    return new PopupButtonAccessible(static_cast<QAbstractButton*>(widget));
  // Nearly any widget can arrive under this name when no nearer class gave an interface; the
  // property picks out those that SetAccessibleRole marked.
  if (class_name == QLatin1String("QWidget") && widget->property(kRoleProperty).isValid())
    return new QAccessibleWidget(
        widget, static_cast<QAccessible::Role>(widget->property(kRoleProperty).toInt()));
  return nullptr;
}

// Tells assistive technologies when the menu of a button shows or hides.
class ExpansionReporter : public QObject {
 public:
  // The popup is the parent, so the reporter is deleted with the widget it watches and its creator
  // need not keep it.
  ExpansionReporter(QAbstractButton& button, QWidget& popup) : QObject(&popup), button_(&button) {
    popup.installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    // The button may be destroyed before the popup, which leaves the pointer null.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && button_ != nullptr) {
      QAccessible::State changed;
      // In this event a set bit means "changed", not "now true". Both bits change together, and
      // the receiver then asks PopupButtonAccessible::state for the new values.
      changed.expanded = true;
      changed.collapsed = true;
      QAccessibleStateChangeEvent report(button_.data(), changed);
      QAccessible::updateAccessibility(&report);
    }
    // False lets the event go on to the popup, which still has to show or hide.
    return false;
  }

 private:
  QPointer<QAbstractButton> button_;
};

}  // namespace

void InstallAccessibleInterfaces() {
  // The initialiser of a static local runs once, so repeated calls install the factory a single
  // time.
  static const bool installed = [] {
    // Factories installed last are asked first: before Qt's own for the same class.
    QAccessible::installFactory(MakeInterface);
    return true;
  }();
  (void)installed;
}

// Qt keeps the interface it made for an object, and one made before a property was set may be of
// the wrong kind. Deleting it makes the next query go through MakeInterface again.
void RefreshAccessibleInterface(QObject& object) {
  // Qt makes a widget's interface at its first report of a change, with or without a screen
  // reader: asking for it costs little more than finding it.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&object))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// Meant for one call per pair: each call adds a reporter, and with it another report at every show
// and hide. The properties are set before the refreshes because the next query reads them.
void SetUpAccessibleMenu(QAbstractButton& button, QListWidget& list) {
  list.setProperty(kMenuProperty, true);
  button.setProperty(kPopupProperty, QVariant::fromValue<QObject*>(&list));
  new ExpansionReporter(button, list);
  RefreshAccessibleInterface(list);
  RefreshAccessibleInterface(button);
}

// The role counts where MakeInterface gets as far as its QWidget test; a QLineEdit, for instance,
// keeps its own interface and role.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role) {
  widget.setProperty(kRoleProperty, static_cast<int>(role));
  RefreshAccessibleInterface(widget);
}

void Announce(QWidget& notice) {
  // Also from a tab that is not shown: the news is for the user, wherever the focus is.
  if (!notice.window()->isVisible()) return;
  // Sent whether or not the widget's visibility has changed: the event serves to draw a screen
  // reader to the notice.
  QAccessibleEvent event(&notice, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&event);
}

}  // namespace korvel::app
