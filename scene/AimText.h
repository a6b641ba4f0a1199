// The label texts of the aim point: "X: " and the value rounded to hundredths.
#pragma once

#include <string>
#include <string_view>

double RoundToHundredths(float Value);

// The user's decimal separator, read once from the locale of the environment
// without touching the process's global locale; "." where there is none.
const std::string& DecimalSeparator();
// The same for a named locale ("" is the environment's); "." when it does not exist.
std::string DecimalSeparatorOf(const char* LocaleName);

// The general number format: 15 significant digits, fixed for -3 <= E <= 15.
std::string GeneralFloatText(double Value);
std::string GeneralFloatText(double Value, std::string_view Separator);

std::string FormatAimText(std::string_view Prefix, float Value);
// Writes into Text, reusing its storage: the per-frame form.
void FormatAimText(std::string& Text, std::string_view Prefix, float Value);
