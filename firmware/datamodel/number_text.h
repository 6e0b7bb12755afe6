// The shortest decimal text that reads back as the same number: plain from 1e-12 to below 1e13 ("0.001", "1200.0"),
// scientific outside ("1.5e-13", "1e13"), or "nan", "inf", "-inf".
#pragma once

#include <string>

namespace dataModel {

std::string numberToString(double value);
std::string numberToString(float value);

}  // namespace dataModel
