#pragma once
// Makes the standard controls known to the description reader by class name.
void RegisterStandardClasses();
