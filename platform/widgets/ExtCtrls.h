#pragma once
// Panels, timers, the splitter panel and the check group box.

#include "platform/widgets/StdCtrls.h"

#include <memory>

class QFrame;
class QSplitter;
class QTimer;

namespace platform {

// A plain container; OnResize fires whenever its size changes.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);
    ~TPanel() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QFrame* Frame() const;

private:
    std::unique_ptr<QObject> signals_;
};

// Calls OnTimer every Interval milliseconds while Enabled. Disabling and
// enabling again starts the wait anew; a handler that disables the timer makes
// it fire once.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    bool GetEnabled() const { return enabled_; }
    // Setting the value it already has changes nothing (a running wait goes on).
    void SetEnabled(bool value);
    int GetInterval() const { return interval_; }
    void SetInterval(int milliseconds);

    TNotifyEvent OnTimer;

private:
    void Update();

    std::unique_ptr<QTimer> timer_;
    bool enabled_ = true;
    int interval_ = 1000;
};

// Two panes with a bar between them that the user can drag. The panes are the
// first two controls placed on it; with a vertical split the first is on top.
// SplitterPos is the size of the second pane in pixels (its height in a vertical
// split): it keeps that size when the panel grows. The position set (or dragged
// to) is applied at every layout, held to what the first pane's minimum leaves,
// so one set before the panel has its final size is not lost to a smaller one
// on the way. Read while shown, it is the size the pane has.
class TSplitterPanel : public TWinControl {
public:
    explicit TSplitterPanel(TComponent* owner, Qt::Orientation orientation = Qt::Vertical);
    ~TSplitterPanel() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QSplitter* Splitter() const;
    int GetSplitterPos() const;
    void SetSplitterPos(int pixels);
    // A locked bar cannot be dragged.
    bool GetLocked() const { return locked_; }
    void SetLocked(bool value);

private:
    class TSplitterWidget;
    void ApplyPos();

    int pos_ = -1;       // size asked for the second pane; -1 until one is set or dragged to
    bool sized_ = false; // laid out at a real size at least once
    bool locked_ = false;
    std::unique_ptr<QObject> signals_;
};

// A group box with a check box in its title; the controls on it are enabled
// exactly while it is ticked (ticking enables each of them, unticking disables
// each, and a control placed on an unticked box shows disabled).
class TCheckGroupBox : public TGroupBox {
public:
    explicit TCheckGroupBox(TComponent* owner);
    ~TCheckGroupBox() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    bool GetChecked() const;
    // Fires OnCheckBoxClick when the state changes, as a click does.
    void SetChecked(bool value);

    TNotifyEvent OnCheckBoxClick;

private:
    void EnableContents();
    std::unique_ptr<QObject> signals_;
};

} // namespace platform
