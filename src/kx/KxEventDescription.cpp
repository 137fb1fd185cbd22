#include "kx/KxEventDescription.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace kx {

namespace {

std::string NameOf(ArvDomNode* node)
{
    if (!node || !ARV_IS_GC_FEATURE_NODE(node))
        return {};
    const char* name = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(node));
    return name ? name : "";
}

std::string ElementOf(ArvDomNode* node)
{
    const char* element = arv_dom_node_get_node_name(node);
    return element ? element : "";
}

// The first property of `node` of the given kind, or nullptr.
ArvGcPropertyNode* Property(ArvDomNode* node, ArvGcPropertyNodeType type)
{
    for (ArvDomNode* child = arv_dom_node_get_first_child(node); child; child = arv_dom_node_get_next_sibling(child))
        if (ARV_IS_GC_PROPERTY_NODE(child) && arv_gc_property_node_get_node_type(ARV_GC_PROPERTY_NODE(child)) == type)
            return ARV_GC_PROPERTY_NODE(child);
    return nullptr;
}

// The name of the node a pointer property (pPort, pValue) links to.
std::string Linked(ArvDomNode* node, ArvGcPropertyNodeType type)
{
    ArvGcPropertyNode* property = Property(node, type);
    return property ? NameOf(ARV_DOM_NODE(arv_gc_property_node_get_linked_node(property))) : std::string();
}

// Feature nodes of the description, groups opened.
void Collect(ArvDomNode* parent, std::vector<ArvDomNode*>& nodes)
{
    for (ArvDomNode* child = arv_dom_node_get_first_child(parent); child;
         child = arv_dom_node_get_next_sibling(child)) {
        if (ARV_IS_GC_GROUP_NODE(child))
            Collect(child, nodes);
        else if (ARV_IS_GC_FEATURE_NODE(child))
            nodes.push_back(child);
    }
}

// The event id of a port, when it has one that fits the 16 bits of a GigE Vision event.
bool EventIdOf(ArvDomNode* port, std::uint16_t& id)
{
    ArvGcPropertyNode* property = Property(port, ARV_GC_PROPERTY_NODE_TYPE_EVENT_ID);
    if (!property)
        return false;
    GError* error = nullptr;
    const char* text = arv_gc_property_node_get_string(property, &error);
    if (error || !text) {
        g_clear_error(&error);
        return false;
    }
    // Written in hexadecimal, with or without "0x".
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (end == text || *end != '\0' || value > 0xFFFF)
        return false;
    id = std::uint16_t(value);
    return true;
}

// The layout of an integer register on an event port.
bool RegisterLayout(ArvDomNode* node, std::uint16_t eventId, EventField& field)
{
    if (!ARV_IS_GC_REGISTER(node))
        return false;
    GError* error = nullptr;
    const guint64 address = arv_gc_register_get_address(ARV_GC_REGISTER(node), &error);
    const guint64 length = error ? 0 : arv_gc_register_get_length(ARV_GC_REGISTER(node), &error);
    if (error) {
        g_clear_error(&error);
        return false;
    }
    if (length < 1 || length > 8)
        return false;
    field.eventId = eventId;
    field.address = address;
    field.length = std::uint32_t(length);
    // A register without an endianness is little-endian, and unsigned without a sign.
    if (ArvGcPropertyNode* p = Property(node, ARV_GC_PROPERTY_NODE_TYPE_ENDIANNESS))
        field.bigEndian = arv_gc_property_node_get_endianness(p, G_LITTLE_ENDIAN) == G_BIG_ENDIAN;
    else
        field.bigEndian = false;
    if (ArvGcPropertyNode* p = Property(node, ARV_GC_PROPERTY_NODE_TYPE_SIGN))
        field.isSigned = arv_gc_property_node_get_sign(p, ARV_GC_SIGNEDNESS_UNSIGNED) == ARV_GC_SIGNEDNESS_SIGNED;
    if (ElementOf(node) == "MaskedIntReg") {
        if (ArvGcPropertyNode* bit = Property(node, ARV_GC_PROPERTY_NODE_TYPE_BIT)) {
            field.lsb = field.msb = int(arv_gc_property_node_get_int64(bit, &error));
        } else {
            ArvGcPropertyNode* lsb = Property(node, ARV_GC_PROPERTY_NODE_TYPE_LSB);
            ArvGcPropertyNode* msb = Property(node, ARV_GC_PROPERTY_NODE_TYPE_MSB);
            if (!lsb || !msb)
                return false;
            field.lsb = int(arv_gc_property_node_get_lsb(lsb, 0));
            field.msb = int(arv_gc_property_node_get_msb(msb, 0));
        }
        if (error) {
            g_clear_error(&error);
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<EventField> ReadEventFields(ArvGc* gc)
{
    std::vector<EventField> fields;
    if (!gc)
        return fields;
    ArvDomElement* root = arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(gc));
    if (!root)
        return fields;
    std::vector<ArvDomNode*> nodes;
    Collect(ARV_DOM_NODE(root), nodes);

    std::map<std::string, std::uint16_t> eventPorts;
    for (ArvDomNode* node : nodes) {
        std::uint16_t id = 0;
        if (ElementOf(node) == "Port" && EventIdOf(node, id))
            eventPorts[NameOf(node)] = id;
    }
    if (eventPorts.empty())
        return fields;

    // Integer registers on an event port, each a feature of its own.
    std::map<std::string, EventField> registers;
    for (ArvDomNode* node : nodes) {
        const std::string element = ElementOf(node);
        if (element != "IntReg" && element != "MaskedIntReg")
            continue;
        auto port = eventPorts.find(Linked(node, ARV_GC_PROPERTY_NODE_TYPE_P_PORT));
        EventField field;
        if (port == eventPorts.end() || !RegisterLayout(node, port->second, field))
            continue;
        field.feature = NameOf(node);
        registers[field.feature] = field;
    }
    // In the description's order: the integers that show one of those registers, and the registers
    // that no integer shows (features themselves).
    std::set<std::string> shown;
    for (ArvDomNode* node : nodes)
        if (ElementOf(node) == "Integer")
            shown.insert(Linked(node, ARV_GC_PROPERTY_NODE_TYPE_P_VALUE));
    for (ArvDomNode* node : nodes) {
        const std::string element = ElementOf(node);
        const std::string name = NameOf(node);
        if (element == "IntReg" || element == "MaskedIntReg") {
            if (auto r = registers.find(name); r != registers.end() && !shown.count(name))
                fields.push_back(r->second);
        } else if (element == "Integer") {
            if (auto r = registers.find(Linked(node, ARV_GC_PROPERTY_NODE_TYPE_P_VALUE)); r != registers.end()) {
                EventField field = r->second;
                field.feature = name;
                fields.push_back(field);
            }
        }
    }
    return fields;
}

} // namespace kx
