/*
 * Drives a number along a damped spring curve with Qt's animation clock. The duration is computed
 * from the spring's settings, and interpolated() turns linear progress back into elapsed seconds
 * to evaluate the curve. The two must stay in step, so a change of response also sets a new
 * duration.
 */
#include "app/Design/SpringAnimation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvantis {

namespace {

constexpr double settledWithin = 0.001;

}

SpringAnimation::SpringAnimation(double response, double dampingFraction, QObject* parent)
    : QVariantAnimation(parent)
    , response_(response)
    , dampingFraction_(std::clamp(dampingFraction, 0.05, 1.0))
{
    // Linear progress: the spring's shape comes from interpolated(), which knows the elapsed time.
    setEasingCurve(QEasingCurve::Linear);
    setDuration(settleMilliseconds(response_, dampingFraction_));
}

double SpringAnimation::position(double seconds, double response, double dampingFraction)
{
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(dampingFraction, 0.05, 1.0);
    // The decay shrinks the remaining distance; at 0 seconds it is 1 and both branches below give
    // position 0.
    const double decay = std::exp(-zeta * omega * seconds);
    // At a damping of 1 the swing frequency below would be 0 and the division by it undefined, so
    // this case has its own formula.
    if (zeta >= 1)
        return 1 - decay * (1 + omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

int SpringAnimation::settleMilliseconds(double response, double dampingFraction)
{
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(dampingFraction, 0.05, 1.0);
    // The envelope of the swing, e^(−ζωt)/√(1−ζ²), below the threshold.
    const double amplitude = zeta >= 1 ? 1.0 : 1 / std::sqrt(1 - zeta * zeta);
    // Solves the envelope for time. Response 0.5 and damping 0.8 give an amplitude of 1.667 and
    // 7.419 / 10.053 = 0.738 seconds, so 738 ms.
    const double seconds = std::log(amplitude / settledWithin) / (zeta * omega);
    return std::max(1, static_cast<int>(std::ceil(seconds * 1000)));
}

void SpringAnimation::setResponse(double response)
{
    // A run in progress would jump if its response and duration changed under it.
    if (state() == QAbstractAnimation::Running)
        stop();
    response_ = response;
    setDuration(settleMilliseconds(response_, dampingFraction_));
}

void SpringAnimation::moveTo(double from, double to)
{
    // Read before stop(), since the state test no longer tells a running spring from a resting one
    // afterwards.
    const double origin = state() == QAbstractAnimation::Running ? currentNumber() : from;
    stop();
    setStartValue(origin);
    setEndValue(to);
    if (origin != to)
        start();
}

void SpringAnimation::finishNow()
{
    if (state() != QAbstractAnimation::Running)
        return;
    // Reaching the full duration makes Qt stop the animation, and interpolated() returns the
    // target there.
    setCurrentTime(duration());
}

QVariant SpringAnimation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const
{
    const double a = from.toDouble();
    const double b = to.toDouble();
    // The curve only comes close to 1, so the end value is returned as it is.
    if (progress >= 1)
        return b;
    return a + (b - a) * position(progress * duration() / 1000.0, response_, dampingFraction_);
}

}
