// What assistive technology (screen readers, voice control) sees of the engine's controls.
//
// A Label reports the role the window gave it (SetAccessibleRole): a button or a switch is
// named by its caption, can be pressed through the accessibility interface (as a click, run
// queued so the request returns at once even when the click opens a modal box), and
// shows its state in words as well as in colour: a switch is a check box that is checked while
// its window or its text is shown, an operation button is pressed while the mouse button is
// held on it. A caption whose buddy is a readout (QLabel::setBuddy) is its label: the caption
// reports the readout as Labelled, the readout the caption as its Label. An option button is
// selected from there as by a click (queued too), so its window hears of the choice. The
// long-number boxes are editable texts whose text interface hands out slices, so a reader asking
// for a few characters of a ten-million-digit number gets just those.
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace numberbox {
class NumberBox;
class LongTextView;
}  // namespace numberbox

namespace platform {

// Installs the accessibility factory for the engine's controls; every later call does
// nothing. The controls call it when they are created.
void InstallAccessibility();

// The factory itself, for QAccessible::installFactory: an interface for a Label, an
// OptionButton, a NumberBox, a LongTextView or a Form (a window), nullptr for anything else.
QAccessibleInterface* AccessibleFactory(const QString& key, QObject* object);

// Reports the box's edits, caret moves and selection changes to assistive technology while one
// is listening; an edit is reported as the changed middle of the text only. While none is
// listening this costs nothing and keeps no copy of the text.
void ReportTextChanges(numberbox::NumberBox* box);
void ReportTextChanges(numberbox::LongTextView* box);

}  // namespace platform
