/*
 * Implements the per-block processing of three graph nodes. The biquad filter computes its
 * coefficients from standard biquad formulas. The compressor uses a soft-knee curve and a one-pole
 * gain envelope. The analyser keeps the recent mono signal in a ring and computes a smoothed FFT
 * spectrum on demand. The biquad and compressor read their params once per block and leave a
 * silent output when their input is silent and their state has died away. The analyser computes
 * its spectrum at most once per rendered block, however often it is read.
 */
#include <algorithm>
#include <cmath>
#include <complex>

#include "rt2/media/webaudio/AudioNodes.h"

namespace vesko::webaudio {

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

// ---- BiquadFilterNode ----

BiquadFilterNode::BiquadFilterNode(AudioGraph& graph, int id)
    : AudioNode(graph, id, NodeKind::BiquadFilter, 1)
{
    // The cutoff defaults to 350 Hz and is bounded by Nyquist, 24000 Hz for a 48 kHz graph.
    const float nyquist = static_cast<float>(graph.sampleRate() / 2);
    addParam(350, 0, nyquist);
    // 1200 · log2(FLT_MAX) is about 153,600 cents, the detune at which the factor 2^(detune/1200)
    // just reaches the largest float.
    const float detuneLimit = 1200 * std::log2(std::numeric_limits<float>::max());
    addParam(0, -detuneLimit, detuneLimit);
    addParam(1, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    addParam(0, -std::numeric_limits<float>::max(), 1541);
}

void BiquadFilterNode::setProperty(int key, double value)
{
    // Only the type key is taken, and only values from 0 through Allpass; a fraction truncates
    // (2.7 sets 2), and anything else is ignored.
    if (key == Type && value >= 0 && value <= static_cast<double>(Allpass))
        m_type = static_cast<int>(value);
}

BiquadFilterNode::Coefficients BiquadFilterNode::coefficients(
    int type, double sampleRate, double frequency, double detune, double q, double gain)
{
    const double nyquist = sampleRate / 2;
    // Detune shifts by cents: 1000 Hz with +1200 gives 2000 Hz. The result is clamped to [0,
    // Nyquist] so the edge tests below are exact.
    double f0 = std::clamp(frequency * std::pow(2.0, detune / 1200), 0.0, nyquist);
    // A is the square root of the linear gain: 6 dB gives A ≈ 1.41 and A·A ≈ 2.0, the flat gain
    // the peaking and shelf cases return at their limits.
    const double A = std::pow(10.0, gain / 40);
    const double w0 = 2 * kPi * f0 / sampleRate;
    const double cosw = std::cos(w0);
    const double sinw = std::sin(w0);
    const double alphaQ = sinw / (2 * q);
    // Lowpass and highpass read Q in decibels: Q = 0 gives 10^0 = 1, so alpha = sin(w0) / 2.
    const double alphaQdB = sinw / (2 * std::pow(10.0, q / 20));
    const double alphaS = sinw / 2 * std::sqrt(2.0); // shelf slope S = 1
    const double sqrtA = std::sqrt(A);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    // The cookbook's formulas have no meaning at 0 Hz and at Nyquist: there the filters are
    // what their limits are (pass, block, or a flat gain).
    const bool atZero = f0 <= 0;
    const bool atNyquist = f0 >= nyquist;
    // Each degenerate case returns a single b0 with every other coefficient zero, a plain scalar
    // gain. An unknown type falls through with the identity values b0 = a0 = 1.
    switch (type) {
    case Lowpass:
        if (atNyquist)
            return { 1, 0, 0, 0, 0 };
        if (atZero)
            return { 0, 0, 0, 0, 0 };
        b0 = (1 - cosw) / 2;
        b1 = 1 - cosw;
        b2 = (1 - cosw) / 2;
        a0 = 1 + alphaQdB;
        a1 = -2 * cosw;
        a2 = 1 - alphaQdB;
        break;
    case Highpass:
        if (atNyquist)
            return { 0, 0, 0, 0, 0 };
        if (atZero)
            return { 1, 0, 0, 0, 0 };
        b0 = (1 + cosw) / 2;
        b1 = -(1 + cosw);
        b2 = (1 + cosw) / 2;
        a0 = 1 + alphaQdB;
        a1 = -2 * cosw;
        a2 = 1 - alphaQdB;
        break;
    case Bandpass:
        // A Q of 0 or less would divide by zero in alphaQ, so these types fall back to a scalar
        // too. Bandpass passes nothing at the edges and everything at Q ≤ 0.
        if (atZero || atNyquist || q <= 0)
            return { atZero || atNyquist ? 0.0 : 1.0, 0, 0, 0, 0 };
        b0 = alphaQ;
        b2 = -alphaQ;
        a0 = 1 + alphaQ;
        a1 = -2 * cosw;
        a2 = 1 - alphaQ;
        break;
    case Notch:
        if (atZero || atNyquist || q <= 0)
            return { atZero || atNyquist ? 1.0 : 0.0, 0, 0, 0, 0 };
        b0 = 1;
        b1 = -2 * cosw;
        b2 = 1;
        a0 = 1 + alphaQ;
        a1 = -2 * cosw;
        a2 = 1 - alphaQ;
        break;
    case Allpass:
        if (atZero || atNyquist || q <= 0)
            return { atZero || atNyquist ? 1.0 : -1.0, 0, 0, 0, 0 };
        b0 = 1 - alphaQ;
        b1 = -2 * cosw;
        b2 = 1 + alphaQ;
        a0 = 1 + alphaQ;
        a1 = -2 * cosw;
        a2 = 1 - alphaQ;
        break;
    case Peaking:
        if (atZero || atNyquist || q <= 0)
            return { atZero || atNyquist ? 1.0 : A * A, 0, 0, 0, 0 };
        b0 = 1 + alphaQ * A;
        b1 = -2 * cosw;
        b2 = 1 - alphaQ * A;
        a0 = 1 + alphaQ / A;
        a1 = -2 * cosw;
        a2 = 1 - alphaQ / A;
        break;
    case Lowshelf:
        if (atNyquist)
            return { A * A, 0, 0, 0, 0 };
        if (atZero)
            return { 1, 0, 0, 0, 0 };
        b0 = A * ((A + 1) - (A - 1) * cosw + 2 * alphaS * sqrtA);
        b1 = 2 * A * ((A - 1) - (A + 1) * cosw);
        b2 = A * ((A + 1) - (A - 1) * cosw - 2 * alphaS * sqrtA);
        a0 = (A + 1) + (A - 1) * cosw + 2 * alphaS * sqrtA;
        a1 = -2 * ((A - 1) + (A + 1) * cosw);
        a2 = (A + 1) + (A - 1) * cosw - 2 * alphaS * sqrtA;
        break;
    case Highshelf:
        if (atNyquist)
            return { 1, 0, 0, 0, 0 };
        if (atZero)
            return { A * A, 0, 0, 0, 0 };
        b0 = A * ((A + 1) + (A - 1) * cosw + 2 * alphaS * sqrtA);
        b1 = -2 * A * ((A - 1) + (A + 1) * cosw);
        b2 = A * ((A + 1) + (A - 1) * cosw - 2 * alphaS * sqrtA);
        a0 = (A + 1) - (A - 1) * cosw + 2 * alphaS * sqrtA;
        a1 = 2 * ((A - 1) - (A + 1) * cosw);
        a2 = (A + 1) - (A - 1) * cosw - 2 * alphaS * sqrtA;
        break;
    default:
        break;
    }
    // Normalising by a0 yields {b0, b1, b2, a1, a2} with an implied a0 of 1, the form process and
    // frequencyResponse evaluate.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

void BiquadFilterNode::frequencyResponse(
    const float* frequencies, float* magnitude, float* phase, size_t count) const
{
    const double sampleRate = m_graph.sampleRate();
    // The same coefficients process computes from the current param values.
    Coefficients k = coefficients(m_type, sampleRate, paramValue(Frequency, 0), paramValue(Detune, 0),
        paramValue(Q, 0), paramValue(Gain, 0));
    for (size_t i = 0; i < count; ++i) {
        double f = frequencies[i];
        // The negated test also catches NaN; any frequency outside [0, Nyquist] yields NaN
        // magnitude and phase.
        if (!(f >= 0 && f <= sampleRate / 2)) {
            magnitude[i] = std::numeric_limits<float>::quiet_NaN();
            phase[i] = std::numeric_limits<float>::quiet_NaN();
            continue;
        }
        // z1 is e^(−jω) for ω = 2πf / rate, so h is the transfer function evaluated on the unit
        // circle.
        std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / sampleRate);
        std::complex<double> z2 = z1 * z1;
        std::complex<double> h = (k.b0 + k.b1 * z1 + k.b2 * z2) / (1.0 + k.a1 * z1 + k.a2 * z2);
        magnitude[i] = static_cast<float>(std::abs(h));
        phase[i] = static_cast<float>(std::arg(h));
    }
}

void BiquadFilterNode::process(const RenderState& state, const AudioBus& input)
{
    m_output.clear(input.channels);
    // AD-HOC: the coefficients follow the params once per block (k-rate), as a filter whose
    // params are not automated within a block hears no difference.
    Coefficients k = coefficients(m_type, state.sampleRate, paramValue(Frequency, 0), paramValue(Detune, 0),
        paramValue(Q, 0), paramValue(Gain, 0));
    // The filter still rings while any channel holds a past input or an output above 1e-9. Only
    // when it does not may a silent block be skipped; otherwise the decaying tail would be cut
    // short.
    bool ringing = false;
    for (int c = 0; c < input.channels; ++c) {
        double* s = m_state[c];
        ringing = ringing || std::abs(s[2]) > 1e-9 || std::abs(s[3]) > 1e-9 || s[0] != 0 || s[1] != 0;
    }
    if (input.silent && !ringing)
        return;
    m_output.silent = false;
    for (int c = 0; c < input.channels; ++c) {
        const float* in = input.channel(c);
        float* out = m_output.channel(c);
        double* s = m_state[c];
        // The per-channel state is x[n−1], x[n−2], y[n−1], y[n−2] in s[0..3], carried from block
        // to block (direct form I).
        double x1 = s[0], x2 = s[1], y1 = s[2], y2 = s[3];
        for (int i = 0; i < kRenderQuantum; ++i) {
            double x = in[i];
            double y = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            // Feedback below 1e-30 is flushed to zero so the tail reaches exact zero, which ends
            // the ringing test, and no denormals stay in the recursion.
            y1 = std::abs(y) < 1e-30 ? 0 : y;
            out[i] = static_cast<float>(y);
        }
        s[0] = x1;
        s[1] = x2;
        s[2] = y1;
        s[3] = y2;
    }
}

// ---- DynamicsCompressorNode ----

DynamicsCompressorNode::DynamicsCompressorNode(AudioGraph& graph, int id)
    : AudioNode(graph, id, NodeKind::DynamicsCompressor, 1)
{
    addParam(-24, -100, 0);
    addParam(30, 0, 40);
    addParam(12, 1, 20);
    addParam(0.003f, 0, 1);
    addParam(0.25f, 0, 1);
    setChannelCountMode(ChannelCountMode::ClampedMax);
}

double DynamicsCompressorNode::curve(double inputDb, double threshold, double knee, double ratio)
{
    // Below the knee, or at or below the threshold with a hard knee, the level passes unchanged.
    // With knee 0, anything over the threshold is divided by the ratio.
    if (knee <= 0 || inputDb < threshold - knee / 2) {
        if (inputDb <= threshold)
            return inputDb;
        return knee <= 0 ? threshold + (inputDb - threshold) / ratio : inputDb;
    }
    // Above the knee the straight compressed line applies: threshold −24, ratio 12 and input 0 dB
    // give −24 + 24 / 12 = −22 dB.
    if (inputDb > threshold + knee / 2)
        return threshold + (inputDb - threshold) / ratio;
    // Inside the knee a quadratic joins the two lines. Threshold −24, knee 30, ratio 12 and input
    // −24 dB give over = 15 and −24 − 0.917 · 225 / 60 ≈ −27.4 dB.
    double over = inputDb - threshold + knee / 2;
    return inputDb + (1 / ratio - 1) * over * over / (2 * knee);
}

void DynamicsCompressorNode::process(const RenderState& state, const AudioBus& input)
{
    m_output.clear(input.channels);
    const double threshold = paramValue(Threshold, 0);
    const double knee = paramValue(Knee, 0);
    const double ratio = paramValue(Ratio, 0);
    const double attack = paramValue(Attack, 0);
    const double release = paramValue(Release, 0);
    // One-pole smoothing per sample: an attack of 0.003 s at 48 kHz gives 1 − e^(−1/144) ≈ 0.0069;
    // a time of 0 gives 1, an instant jump.
    const double attackCoefficient = attack > 0 ? 1 - std::exp(-1 / (attack * state.sampleRate)) : 1;
    const double releaseCoefficient = release > 0 ? 1 - std::exp(-1 / (release * state.sampleRate)) : 1;
    // The make-up gain brings a full-scale signal back towards full scale.
    const double fullRangeGain = std::pow(10.0, curve(0, threshold, knee, ratio) / 20);
    const double makeup = fullRangeGain > 0 ? std::pow(1 / fullRangeGain, 0.6) : 1;
    // An envelope near 0 dB has no reduction left to release, so a silent block stays silent and
    // reports none. Otherwise the envelope keeps relaxing through silent blocks.
    if (input.silent && m_envelopeDb > -1e-6) {
        m_reduction = 0;
        return;
    }
    m_output.silent = false;
    for (int i = 0; i < kRenderQuantum; ++i) {
        double level = 0;
        for (int c = 0; c < input.channels; ++c)
            level = std::max(level, static_cast<double>(std::abs(input.channel(c)[i])));
        // The detector is the peak over channels for each frame, with −200 dB standing for
        // silence.
        double levelDb = level > 1e-10 ? 20 * std::log10(level) : -200;
        double targetDb = curve(levelDb, threshold, knee, ratio) - levelDb;
        // targetDb is the gain change the curve asks for (0 or less). Moving towards more
        // reduction uses the attack coefficient; moving back uses the release one.
        double coefficient = targetDb < m_envelopeDb ? attackCoefficient : releaseCoefficient;
        m_envelopeDb += (targetDb - m_envelopeDb) * coefficient;
        float gain = static_cast<float>(std::pow(10.0, m_envelopeDb / 20) * makeup);
        for (int c = 0; c < input.channels; ++c)
            m_output.channel(c)[i] = input.channel(c)[i] * gain;
    }
    // The reduction reported is the envelope after the block's last frame, in dB.
    m_reduction = m_envelopeDb;
}

// ---- AnalyserNode ----

AnalyserNode::AnalyserNode(AudioGraph& graph, int id)
    : AudioNode(graph, id, NodeKind::Analyser, 1)
{
    // One smoothed magnitude per bin: half the FFT size.
    m_smoothed.assign(static_cast<size_t>(m_fftSize / 2), 0.0f);
}

void AnalyserNode::setProperty(int key, double value)
{
    if (!std::isfinite(value))
        return;
    switch (key) {
    case FftSize: {
        int size = static_cast<int>(value);
        // Powers of two from 32 to 32768 (scripts check and throw first).
        if (size >= 32 && size <= kMaxFftSize && (size & (size - 1)) == 0 && size != m_fftSize) {
            // A new size restarts the smoothing history at zero; a repeat of the current size is
            // ignored and keeps it.
            m_fftSize = size;
            m_smoothed.assign(static_cast<size_t>(size / 2), 0.0f);
        }
        break;
    }
    case MinDecibels:
        // The decibel bounds are stored in any order; byteFrequencyData writes 0 while max is not
        // above min.
        m_minDecibels = value;
        break;
    case MaxDecibels:
        m_maxDecibels = value;
        break;
    case SmoothingTimeConstant:
        m_smoothing = std::clamp(value, 0.0, 1.0);
        break;
    default:
        break;
    }
}

double AnalyserNode::property(int key) const
{
    switch (key) {
    case FftSize:
        return m_fftSize;
    case MinDecibels:
        return m_minDecibels;
    case MaxDecibels:
        return m_maxDecibels;
    case SmoothingTimeConstant:
        return m_smoothing;
    default:
        return 0;
    }
}

void AnalyserNode::process(const RenderState&, const AudioBus& input)
{
    // Passes the input through unchanged and records a mono mix (the mean of two sides) into the
    // ring; a silent block records zeros.
    m_output = input;
    for (int i = 0; i < kRenderQuantum; ++i) {
        float sample = 0;
        if (!input.silent)
            sample = input.channels == 1 ? input.channel(0)[i]
                                         : 0.5f * (input.channel(0)[i] + input.channel(1)[i]);
        m_ring[m_write] = sample;
        m_write = (m_write + 1) % m_ring.size();
    }
    // Counts rendered frames so computeSpectrum can tell a new block from the one it last
    // analysed.
    m_frames += kRenderQuantum;
}

void AnalyserNode::floatTimeDomainData(float* out, size_t count) const
{
    size_t n = std::min(count, static_cast<size_t>(m_fftSize));
    // Starts fftSize samples behind the write position, so the copy is the newest fftSize samples,
    // oldest first; the ring must hold at least fftSize samples.
    size_t start = (m_write + m_ring.size() - static_cast<size_t>(m_fftSize)) % m_ring.size();
    for (size_t i = 0; i < n; ++i)
        out[i] = m_ring[(start + i) % m_ring.size()];
}

void AnalyserNode::byteTimeDomainData(uint8_t* out, size_t count) const
{
    std::vector<float> samples(static_cast<size_t>(m_fftSize));
    floatTimeDomainData(samples.data(), samples.size());
    size_t n = std::min(count, samples.size());
    // Maps −1..1 onto 0..255: silence gives 128, −1 gives 0, and +1 gives 256, clamped to 255.
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(std::clamp(std::floor(128 * (1 + samples[i])), 0.0f, 255.0f));
}

void AnalyserNode::computeSpectrum()
{
    // Once per rendered block: reading twice in one block smooths once.
    if (m_spectrumFrame == m_frames)
        return;
    m_spectrumFrame = m_frames;
    const size_t n = static_cast<size_t>(m_fftSize);
    std::vector<float> samples(n);
    floatTimeDomainData(samples.data(), n);
    std::vector<std::complex<double>> data(n);
    for (size_t i = 0; i < n; ++i) {
        // The Blackman window.
        double x = static_cast<double>(i) / static_cast<double>(n);
        double window = 0.42 - 0.5 * std::cos(2 * kPi * x) + 0.08 * std::cos(4 * kPi * x);
        data[i] = samples[i] * window;
    }
    // Iterative radix-2 FFT.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    // Butterflies over blocks of 2, 4, … up to n, with w stepping through each block's roots of
    // unity.
    for (size_t length = 2; length <= n; length <<= 1) {
        std::complex<double> step = std::polar(1.0, -2 * kPi / static_cast<double>(length));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k) {
                std::complex<double> u = data[i + k];
                std::complex<double> v = data[i + k + length / 2] * w;
                data[i + k] = u + v;
                data[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
    for (size_t k = 0; k < n / 2; ++k) {
        // Magnitudes are scaled by 1/n, then blended with the previous value: smoothing 0.8 keeps
        // 80% of the old bin and takes 20% of the new one.
        double magnitude = std::abs(data[k]) / static_cast<double>(n);
        double smoothed = m_smoothing * m_smoothed[k] + (1 - m_smoothing) * magnitude;
        // A non-finite value resets the bin to 0 so it does not carry into later blends.
        if (!std::isfinite(smoothed))
            smoothed = 0;
        m_smoothed[k] = static_cast<float>(smoothed);
    }
}

void AnalyserNode::floatFrequencyData(float* out, size_t count)
{
    computeSpectrum();
    size_t n = std::min(count, m_smoothed.size());
    for (size_t i = 0; i < n; ++i)
        out[i] = m_smoothed[i] > 0 ? static_cast<float>(20 * std::log10(m_smoothed[i]))
                                   : -std::numeric_limits<float>::infinity();
}

void AnalyserNode::byteFrequencyData(uint8_t* out, size_t count)
{
    computeSpectrum();
    size_t n = std::min(count, m_smoothed.size());
    double range = m_maxDecibels - m_minDecibels;
    for (size_t i = 0; i < n; ++i) {
        double db = m_smoothed[i] > 0 ? 20 * std::log10(m_smoothed[i]) : -1e9;
        // Scales minDecibels..maxDecibels onto 0..255. With −100 and −30, a −65 dB bin gives 255 /
        // 70 · 35 = 127.5, floored to 127; zero bins, at −1e9 dB, clamp to 0.
        double scaled = range > 0 ? 255 / range * (db - m_minDecibels) : 0;
        out[i] = static_cast<uint8_t>(std::clamp(std::floor(scaled), 0.0, 255.0));
    }
}

} // namespace vesko::webaudio
