// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Modal message boxes. Every box of the program goes through here, so tests
// replace the sink with a recorder and never block on a dialog.
#include <QString>

class QWidget;

#include <functional>

namespace kvarnel::platform {

enum class MessageKind { Plain, Warning, Information, Error };

/// Shows `text` (lines separated by a carriage return) in a modal box with
/// one OK key and the standard title and icon of its kind; returns when it
/// is dismissed. The window's thread keeps dispatching meanwhile. The box
/// is centred on the box owner, to the pixel, and transient for it; before
/// there is one, centred on the stand's output.
void ShowMessageBox(MessageKind kind, const QString& text);

/// The title a box of this kind carries: the standard one of its kind in
/// the stand's language, or for the plain box the application's name.
/// Nothing is appended to it.
QString MessageBoxTitle(MessageKind kind);

/// The window every later box belongs to (the stand's top-level window);
/// forgotten when it is destroyed. Where that window shows the stand
/// scaled, `scale` gives the stand's scale at the moment a box opens: the
/// box is drawn at it (its fonts, icon, margins and buttons), as large
/// against the stand as on an 800 x 600 screen. Unscaled without it, and
/// for boxes without an owner.
void SetBoxOwner(QWidget* window, std::function<double()> scale = {});
/// That window, or null before there is one.
QWidget* BoxOwner();

using MessageSink = std::function<void(MessageKind, const QString&)>;
/// Replaces where boxes go; an empty sink restores the real boxes.
void SetMessageSink(MessageSink sink);

} // namespace kvarnel::platform
