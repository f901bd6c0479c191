// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A look at a modal dialog while the code under test waits in its exec().
#include "Wait.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <utility>

namespace kvarnel::testing {

/// Once a modal dialog of type D is open (within WaitFor's deadline), runs
/// `look` on it inside the dialog's own event loop, then closes it if `look`
/// left it open. Made before the call that opens the dialog; `seen` says
/// afterwards whether it was.
template <class D> class WhenOpen {
public:
    explicit WhenOpen(std::function<void(D&)> look)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this, look = std::move(look)] {
            D* dialog = nullptr;
            if (!WaitFor([&] { return (dialog = qobject_cast<D*>(QApplication::activeModalWidget())) != nullptr; }))
                return;
            seen = true;
            look(*dialog);
            if (QApplication::activeModalWidget() == dialog)
                dialog->reject();
        });
        timer_.start(0);
    }
    bool seen = false;

private:
    QTimer timer_;
};

} // namespace kvarnel::testing
