#pragma once

#include <QVariantAnimation>

namespace orvantis {

// A number moving like a damped spring released at rest: `response` is the period of the undamped spring
// in seconds, a damping fraction below 1 overshoots a little before it settles. The run lasts until the
// swing is below a thousandth of the distance, then it stops and ends exactly on the target. A new target
// while it runs starts from where the number is, so a quick second change is never a jump.
class SpringAnimation : public QVariantAnimation {
    Q_OBJECT
public:
    SpringAnimation(double response, double dampingFraction, QObject* parent = nullptr);

    // The spring's position after `seconds`, from 0 towards 1.
    static double position(double seconds, double response, double dampingFraction);
    // How long the spring takes to settle, in milliseconds.
    static int settleMilliseconds(double response, double dampingFraction);

    // Takes effect at the next run.
    void setResponse(double response);
    // Moves from the current value (or `from` when it is not running) to `to`.
    void moveTo(double from, double to);
    // Stops where the target is, with one last valueChanged when it was running.
    void finishNow();
    double currentNumber() const { return currentValue().toDouble(); }
    double target() const { return endValue().toDouble(); }

protected:
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;

private:
    double response_;
    double dampingFraction_;
};

}
