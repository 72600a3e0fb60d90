#ifndef SAMPLES_H
#define SAMPLES_H

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <vector>

// Times as a page reports them: a JSON array of numbers.
inline std::vector<double> samplesFrom(const QJsonArray &array)
{
    std::vector<double> values;
    values.reserve(size_t(array.size()));
    for (const QJsonValue &value : array)
        values.push_back(value.toDouble());
    return values;
}

// The nearest-rank percentile: the smallest sample that at least p % of all samples
// do not exceed. Zero for no samples.
inline double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<size_t>(std::ceil(p / 100 * double(samples.size())));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

#endif // SAMPLES_H
