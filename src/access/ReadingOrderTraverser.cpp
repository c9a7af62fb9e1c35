/*
 * Works out the Tab order afresh on each request from the current layout, so no list can go stale
 * between calls. getAllComponents collects the focusable components below a parent, and
 * inReadingOrder sorts them by where they lie in the root. Next and previous both go through step,
 * which finds the current component in that list and wraps around at the ends. The root is held by
 * reference and must outlive the traverser.
 */
#include "access/ReadingOrderTraverser.h"

#include <algorithm>

namespace
{
    // Walks depth first in child order, which later breaks ties between equal positions. The
    // parent itself is not tested, only what is below it. A hidden child is skipped with its whole
    // subtree, while a visible one that cannot take the focus is still searched.
    void collect (juce::Component& root, juce::Component& parent, std::vector<juce::Component*>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;

            // A control owns what is inside it (a label's editor, a box's text).
            if (ReadingOrderTraverser::canReceiveFocus (root, *child))
                found.push_back (child);
            else
                collect (root, *child, found);
        }
    }
} // namespace

ReadingOrderTraverser::ReadingOrderTraverser (juce::Component& rootToOrder)
    : root (rootToOrder)
{
}

bool ReadingOrderTraverser::canReceiveFocus (juce::Component& rootComponent, juce::Component& component)
{
    // isShowing also asks the parents and the window, so nothing qualifies before the root is on
    // screen.
    return component.getWantsKeyboardFocus()
        && component.isShowing()
        && component.isEnabled()
        && ! component.getLocalBounds().isEmpty()
        && (&rootComponent == &component || rootComponent.isParentOf (&component))
        && ! isCovered (rootComponent, component);
}

bool ReadingOrderTraverser::isCovered (juce::Component& rootComponent, juce::Component& component)
{
    // Only the centre point is probed, so a cover over just an edge does not count. A 100 by 20
    // component at (10, 40) in the root is probed at (60, 50).
    const auto centre = rootComponent.getLocalPoint (&component, component.getLocalBounds().getCentre());
    auto* hit = rootComponent.getComponentAt (centre);

    // No hit means, for instance, that the centre lies outside the root's bounds; such a component
    // counts as covered.
    if (hit == nullptr)
        return true;

    // Parents must be accepted as hits: a RangeSlider handle lets clicks through, so the hit at
    // its centre is the slider that holds it.
    return ! (hit == &component || component.isParentOf (hit) || hit->isParentOf (&component));
}

std::vector<juce::Component*> ReadingOrderTraverser::getAllComponents (juce::Component* parentComponent)
{
    auto* parent = parentComponent != nullptr ? parentComponent : &root;

    // A parent outside the root is replaced by the root, as a null one is.
    if (parent != &root && ! root.isParentOf (parent))
        parent = &root;

    std::vector<juce::Component*> found;
    collect (root, *parent, found);
    return inReadingOrder (found);
}

std::vector<juce::Component*> ReadingOrderTraverser::inReadingOrder (const std::vector<juce::Component*>& found) const
{
    struct Entry
    {
        juce::Component* component;
        juce::Rectangle<int> area;
        size_t treeIndex;
        int row = 0;
    };

    std::vector<Entry> entries;

    for (size_t i = 0; i < found.size(); ++i)
        entries.push_back ({ found[i], root.getLocalArea (found[i], found[i]->getLocalBounds()), i });

    // The row sweep below looks at each entry once and relies on their coming by top edge.
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
                      { return a.area.getY() < b.area.getY(); });

    // A row grows while the next control starts above its lowest bottom.
    int row = -1;
    int rowBottom = 0;

    for (auto& entry : entries)
    {
        // Take controls spanning 0-20, 15-40, 38-50 and 50-60. The second starts above 20 and
        // stretches the row to 40, so the third joins too, though it does not overlap the first,
        // and stretches it to 50. The fourth starts at 50, not above it, and opens the next row.
        if (row < 0 || entry.area.getY() >= rowBottom)
        {
            ++row;
            rowBottom = entry.area.getBottom();
        }

        rowBottom = juce::jmax (rowBottom, entry.area.getBottom());
        entry.row = row;
    }

    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
               {
                   if (a.row != b.row)
                       return a.row < b.row;

                   if (a.area.getX() != b.area.getX())
                       return a.area.getX() < b.area.getX();

                   // Tree indices are unique, so the order is fully determined even though
                   // std::sort is not stable.
                   return a.treeIndex < b.treeIndex;
               });

    std::vector<juce::Component*> ordered;

    for (const auto& entry : entries)
        ordered.push_back (entry.component);

    return ordered;
}

juce::Component* ReadingOrderTraverser::getDefaultComponent (juce::Component* parentComponent)
{
    const auto all = getAllComponents (parentComponent);
    return all.empty() ? nullptr : all.front();
}

juce::Component* ReadingOrderTraverser::getNextComponent (juce::Component* current)
{
    return step (current, true);
}

juce::Component* ReadingOrderTraverser::getPreviousComponent (juce::Component* current)
{
    return step (current, false);
}

juce::Component* ReadingOrderTraverser::step (juce::Component* current, bool forwards)
{
    const auto all = getAllComponents (&root);

    if (all.empty())
        return nullptr;

    // The focus may sit inside a control (a label's editor).
    auto found = std::find_if (all.begin(), all.end(), [current] (juce::Component* c)
                               { return c == current || c->isParentOf (current); });

    // Or on a control that has just been disabled or covered: go on from where it lies.
    if (found == all.end() && current != nullptr && root.isParentOf (current))
    {
        // The current component is sorted in among the others just to find its place. The list
        // then holds at least two entries, so the step lands on a different component.
        auto withCurrent = all;
        withCurrent.push_back (current);
        withCurrent = inReadingOrder (withCurrent);

        const auto at = (size_t) std::distance (withCurrent.begin(), std::find (withCurrent.begin(), withCurrent.end(), current));
        const auto count = withCurrent.size();
        return withCurrent[forwards ? (at + 1) % count : (at + count - 1) % count];
    }

    // With no current component, or one outside the root, Tab enters at the first control and
    // Shift+Tab at the last.
    if (found == all.end())
        return forwards ? all.front() : all.back();

    const auto index = (size_t) std::distance (all.begin(), found);
    const auto count = all.size();
    // Adding count before subtracting keeps the unsigned index from going below zero: with three
    // controls, back from 0 gives (0 + 3 - 1) % 3 = 2.
    return all[forwards ? (index + 1) % count : (index + count - 1) % count];
}
