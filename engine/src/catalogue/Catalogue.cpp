/*
 * Looks up block types and parameters in the block catalogue by linear search, and converts
 * parameter values between a host's 0..1 scale and engine units. Both conversions go through an
 * intermediate value x in the parameter's min..max range, which the transform and its constant k
 * relate to the engine value.
 */
#include "veskmurl/Catalogue.h"

#include "veskmurl/Maths.h"

namespace veskmurl::dsp {

int lookupBlockType(std::string_view typeId)
{
    for (int i = 0; i < kBlockTypeCount; ++i)
        if (blockCatalogue[i].id == typeId)
            return i;
    return -1;
}

// The result is an index into the type's params, the form mapHostValue takes; -1 covers both a
// missing definition and an unknown key.
int findParamIndex(int type, std::string_view key)
{
    const BlockDef* def = blockDef(type);
    if (def == nullptr)
        return -1;
    for (int i = 0; i < def->paramCount; ++i)
        if (def->params[i].key == key)
            return i;
    return -1;
}

// On false, engineValue is left unwritten.
bool mapHostValue(int type, int param, double v, double& engineValue)
{
    const BlockDef* def = blockDef(type);
    if (def == nullptr || param < 0 || param >= def->paramCount)
        return false;
    const ParamDef& p = def->params[param];
    if (p.transform == ParamTransform::None)
        return false;
    // A host that sends NaN gets the bottom of the range rather than a NaN parameter.
    const double clamped = (v > 0.0) ? (v < 1.0 ? v : 1.0) : 0.0;
    const double x = p.min + (p.max - p.min) * clamped;
    switch (p.transform)
    {
        case ParamTransform::Identity: engineValue = x; break;
        case ParamTransform::SubtractFrom: engineValue = p.k - x; break;
        case ParamTransform::Minus: engineValue = x - p.k; break;
        case ParamTransform::Divide: engineValue = x / p.k; break;
        case ParamTransform::None: return false;
    }
    return true;
}

bool ParamDef::toHostValue(double engineValue, double& hostValue) const
{
    // Requiring min < max keeps both divisors below from being zero, and the negated test also
    // rejects NaN bounds.
    if (transform == ParamTransform::None || !(min < max))
        return false;
    double x = engineValue;
    switch (transform)
    {
        case ParamTransform::Identity: break;
        // Subtraction undoes itself: with k = 10, engine value 3 gives x = 7, and 10 - 7 is 3
        // again.
        case ParamTransform::SubtractFrom: x = k - engineValue; break;
        case ParamTransform::Minus: x = engineValue + k; break;
        case ParamTransform::Divide: x = engineValue * k; break;
        case ParamTransform::None: return false;
    }
    if (logScale != 0 && min > 0.0)
    {
        // Raising x to min keeps the logarithm's argument at 1 or more, as portableLog2 needs a
        // positive one. With range 20..20480, x = 640 gives log2(32) / log2(1024) = 0.5.
        const double above = x > min ? x : min;
        hostValue = portableLog2(above / min) / portableLog2(max / min);
    }
    else
    {
        hostValue = (x - min) / (max - min);
    }
    return true;
}

} // namespace veskmurl::dsp
