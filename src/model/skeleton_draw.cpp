// PLACEHOLDER: replaced by the module owner.
#include "model/clothing.h"
#include "model/skeleton.h"
void Skeleton::draw(sf::RenderTarget*, const std::vector<Clothing>&, float) const {}
void Skeleton::draw(const std::vector<Clothing>&, float) const {}
