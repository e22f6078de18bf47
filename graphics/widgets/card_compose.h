// Card composition: the base card the compose screen has chosen, and the
// lookup of a recipe in the service's composition table.
#pragma once

class CNetUserCard;

// The owned card chosen as the base of a composition; null when none. Set
// by the compose screen, read by the card lists.
extern const CNetUserCard* g_compose_base_card;

// The result card of the first loaded composition whose two card ids are
// {card_a, card_b} in either order and whose condition is -1 (an ordinary
// recipe); -1 when there is none.
int FindComposeResult(int card_a, int card_b);
