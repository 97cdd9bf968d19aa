#include "framework/framework.hpp"
